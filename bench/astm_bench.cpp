// Result upload over the LIS line: the record layer sends 1,000 results to the LIS simulator over a
// pseudo-terminal that the simulator paces like a 9600 baud cable (8N1: 960 bytes a second). The
// figure that matters is how much of the line's own rate the upload uses: the rest is waiting for
// acknowledgements and the layer's own turnaround.
//   build/bench/vl_bench --benchmark_filter=LisUpload
#include "platform/astm/astmsingletons.h"
#include "platform/astm/framecodec.h"
#include "platform/astm/messagewriter.h"
#include "platform/astm/recordkeys.h"
#include "platform/serial/commwrapperfactory.h"
#include "tools/lissim/lissimulator.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace platform::astm;

namespace {

// Builds a tree with one patient per result. Patient "P<i>" holds order "O<i-1>", and that order
// holds one result "R1". Values depend on i only through the accession number, the practice id,
// the name, the record key and the value `i % 50` with ".25" appended. For example, i = 53 gives
// result value "3.25", accession "S100053" and order key "O52".
RecordPtr uploadOf(int count) {
  auto message = RecordDictionary::create();
  for (int i = 1; i <= count; ++i) {
    auto result = RecordDictionary::create();
    const std::pair<int32_t, QVariant> resultFields[] = {
        {RESULT_RECORD_TYPE, "R"},         {RESULT_TEST_ID, "TSH"},        {RESULT_VALUE, QStringLiteral("%1.25").arg(i % 50)},
        {RESULT_UNITS, "mIU/L"},           {RESULT_RANGE_LOW, "0.40"},      {RESULT_RANGE_MINIMUM, "0.01"},
        {RESULT_RANGE_HIGH, "4.00"},       {RESULT_RANGE_MAXIMUM, "100"},   {RESULT_ABNORMAL_FLAGS, "N"},
        {RESULT_NATURE_OF_TESTING, "N"},   {RESULT_STATUS, "F"},            {RESULT_OPERATOR_ID, "labuser"},
        {RESULT_START_DATETIME, "20261212081500"}, {RESULT_END_DATETIME, "20261212090000"},
        {RESULT_INSTRUMENT, "VL1000"},     {RESULT_RECORD_KEY, i}};
    for (const auto& [k, v] : resultFields) result->addField(k, v);
    auto order = RecordDictionary::create();
    const std::pair<int32_t, QVariant> orderFields[] = {
        {ORDER_RECORD_TYPE, "O"},  {ORDER_ACCESSION_NUMBER, QStringLiteral("S%1").arg(100000 + i)},
        {ORDER_TEST_ID, "TSH"},    {ORDER_DILUTION, QVariant(1.0f)}, {ORDER_PRIORITY, "R"},
        {ORDER_REQUESTED_DATETIME, "20261212070000"}, {ORDER_COLLECTION_DATETIME, "20261212064500"}};
    for (const auto& [k, v] : orderFields) order->addField(k, v);
    order->addChild(QStringLiteral("R1"), result);
    auto patient = RecordDictionary::create();
    patient->addField(PATIENT_RECORD_TYPE, QStringLiteral("P"));
    patient->addField(PATIENT_PRACTICE_ID, QStringLiteral("PID%1").arg(i));
    patient->addField(PATIENT_NAME, QStringLiteral("Patient^Number%1").arg(i));
    patient->addField(PATIENT_BIRTHDATE, QStringLiteral("19700101"));
    patient->addField(PATIENT_SEX, QStringLiteral("F"));
    // Order keys count from 0 while patient keys count from 1, so the first patient "P1" holds
    // order "O0".
    patient->addChild(QStringLiteral("O%1").arg(i - 1), order);
    message->addChild(QStringLiteral("P%1").arg(i), patient);
  }
  return message;
}

// Bytes the upload puts on the line in our direction: ENQ, every frame, EOT.
qint64 wireBytes(const RecordDictionary& header, const RecordDictionary& message) {
  const OutgoingMessage m = MessageWriter(header, QStringLiteral("1"), QDateTime::currentDateTime()).results(message);
  // The 2 counts ENQ and EOT, one byte each. Each record gets a carriage return appended and is
  // split into frames by FrameCodec::splitText. Each frame adds 7 framing bytes to the size of its
  // text part.
  qint64 bytes = 2;
  for (const QByteArray& record : m.records)
    for (const QByteArray& part : FrameCodec::splitText(record + '\r')) bytes += part.size() + 7;
  return bytes;
}

void LisUpload(benchmark::State& state) {
  // From Args({1000, 9600}): 1,000 results at 9600 baud.
  const int results = static_cast<int>(state.range(0));
  const int baud = static_cast<int>(state.range(1));
  lissim::SimulatorOptions options;
  options.baud = baud;
  lissim::LisSimulator sim(options);
  // The singletons are reset before the layer is built and again after its scope closes. This run
  // starts from fresh ones and leaves none behind for the next benchmark.
  ASTMSingletons::resetForTests();
  {
    ASTMSingletons layer;
    // The port opens the pseudo-terminal device the simulator created, so every byte is paced at
    // the simulator's baud.
    auto wrapper = platform::serial::CommWrapperFactory().CreateCommWrapper(0);
    wrapper->PortSettings().setDevicePath(sim.devicePath());
    layer.Link()->AttachPort(wrapper, 0);
    auto header = RecordDictionary::create();
    header->addField(HEADER_DELIMITERS, QStringLiteral("\\^&"));
    header->addField(HEADER_SENDER_ID, QStringLiteral("VL1000"));
    header->addField(HEADER_RECEIVER_ID, QStringLiteral("LIS"));
    const RecordPtr message = uploadOf(results);
    // The byte count comes from the same header and message, outside the timed loop. It is needed
    // only for the counters.
    const qint64 bytes = wireBytes(*header, *message);
    double seconds = 0;
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      // A session has to be granted before records can be sent. If it is refused, the benchmark
      // stops with an error instead of timing a failed upload.
      if (!layer.Session()->EstablishSession()) {
        state.SkipWithError("the LIS did not grant the line");
        break;
      }
      layer.RecordManager()->SetHeaderRecord(header);
      layer.RecordManager()->TransmitResults(message);
      // The send statuses are read before EndSendSession, while the session that produced them is
      // still open.
      const QStringList statuses = layer.Session()->RecordSendStatus();
      layer.Session()->EndSendSession();
      // The timed span covers the whole exchange: granting the line, every frame with its
      // acknowledgement, and closing the session.
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // The upload counts as through only if there is one status per result and the last status
      // contains "TRUE".
      if (statuses.size() != results || !statuses.last().contains(QLatin1String("TRUE"))) {
        state.SkipWithError("the upload did not get through");
        break;
      }
    }
    // An 8N1 byte takes 10 bit times (start, 8 data, stop), so 9600 baud carries 960 bytes a
    // second. As an example, 480,000 wire bytes would need 500 s of pure line time, and a 1,000 s
    // upload would give share_of_line_rate 0.5.
    const double lineSeconds = static_cast<double>(bytes) * 10.0 / baud;
    const double iterations = static_cast<double>(state.iterations());
    state.counters["wire_bytes"] = static_cast<double>(bytes);
    state.counters["results_per_s"] = iterations * results / seconds;
    state.counters["line_rate_bytes_per_s"] = baud / 10.0;
    state.counters["upload_bytes_per_s"] = iterations * bytes / seconds;
    state.counters["share_of_line_rate"] = iterations * lineSeconds / seconds;
    // The port is detached from the link before it is closed, so the link holds no closed port.
    layer.Link()->DetachPort();
    wrapper->ClosePort();
  }
  ASTMSingletons::resetForTests();
}

}  // namespace

// One iteration suffices because the run is paced by the line. Real time is used because most of
// it is spent waiting, not on the CPU.
BENCHMARK(LisUpload)->Args({1000, 9600})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
