/*
 * Fills the eighteen fields of the long patient report from the current row of a DataTable, one
 * row per FetchData call. declareFields adds the names before the rows are fetched. fetch chooses
 * a path by the Tests_Name column. Separator and ratio rows touch only the result fields. Result
 * rows set every field, with the result formatter supplying the answer, units and flags, and the
 * configured formats supplying dates, times and numbers. Each field is set in its own step, and
 * the rows move on only after every step has returned.
 */
#include "reports/patientlongrows.h"

#include "formatting/resultformatwrapper.h"
#include "platform/core/clock.h"
#include "platform/core/error.h"
#include "reports/errortrail.h"
#include "platform/core/valueformatter.h"
#include "platform/core/variantconvert.h"
#include "platform/reporting/datatable.h"
#include "platform/reporting/reportdocument.h"

namespace docuforge {

using trail::step;

using platform::ValueFormatter;
using platform::VariantConvert;

namespace {

// Codes 1 and 2 name a sex; Null or any other code, such as 0 or 3, reads as Unknown.
QString sexText(const QVariant& code) {
  if (VariantConvert::isNull(code)) return QStringLiteral("Unknown");
  switch (VariantConvert::toLong(code)) {
    case 1: return QStringLiteral("Male");
    case 2: return QStringLiteral("Female");
    default: return QStringLiteral("Unknown");
  }
}

}  // namespace

const QStringList& PatientLongRows::fieldNames() {
  // Built once on first use; declareFields adds the names in this order.
  static const QStringList names = {
      QStringLiteral("PS_Identifier"),    QStringLiteral("Sam_AccessionNum"), QStringLiteral("PatientName"),
      QStringLiteral("PS_Sex"),           QStringLiteral("PS_DOB"),           QStringLiteral("Tests_Name"),
      QStringLiteral("Tests_RptUnits"),   QStringLiteral("Kits_LotNum"),      QStringLiteral("Res_CalcAnswer"),
      QStringLiteral("Res_CorrectedCPS"), QStringLiteral("PS_TimeCreated"),   QStringLiteral("PS_DateCreated"),
      QStringLiteral("Res_TotalDilution"), QStringLiteral("PS_Comments"),     QStringLiteral("Range"),
      QStringLiteral("Sam_CupNum"),       QStringLiteral("Flags"),            QStringLiteral("PS_Physician")};
  return names;
}

void PatientLongRows::declareFields(reporting::ReportDocument& report) {
  for (const QString& name : fieldNames()) report.Fields().Add(name);
}

void PatientLongRows::fetch(reporting::ReportDocument& report, reporting::DataTable& rows,
                            typesetter::ResultFormatWrapper& results, const Settings& settings, bool& eof) {
  // At the end of the rows nothing is set and eof keeps the value the kit gave it.
  if (rows.IsEOF()) return;
  reporting::ReportFields& fields = report.Fields();
  // set writes a given value. copy below writes the column of the same name, turning Null into
  // empty text so that the row before does not show through.
  auto set = [&](const char* field, const QVariant& value) { step([&] { fields.setValue(QLatin1String(field), value); }); };
  auto column = [&](const char* name) { return rows.value(QLatin1String(name)); };
  // A Null column clears its field.
  auto copy = [&](const char* name) {
    step([&] {
      const QVariant value = column(name);
      fields.setValue(QLatin1String(name), VariantConvert::isNull(value) ? QVariant(QString()) : value);
    });
  };
  const QVariant testName = column("Tests_Name");
  // A Null test name reads as empty text, so such a row takes the result path.
  const QString kind = VariantConvert::isNull(testName) ? QString() : VariantConvert::toText(testName);

  // A separator row empties every result field. A ratio row puts its PatientName column into Flags
  // and its Tests_DefUnits column into Res_CalcAnswer, as text. Neither kind touches the patient
  // fields.
  if (kind == u"***" || kind == u"$$$") {
    const bool ratio = kind == u"$$$";
    set("Tests_Name", QString());
    set("Tests_RptUnits", QString());
    step([&] { fields.setValue(QStringLiteral("Flags"), ratio ? VariantConvert::toText(column("PatientName")) : QString()); });
    step([&] { fields.setValue(QStringLiteral("Res_CalcAnswer"), ratio ? VariantConvert::toText(column("Tests_DefUnits")) : QString()); });
    set("Kits_LotNum", QString());
    set("Res_TotalDilution", QString());
    set("Res_CorrectedCPS", QString());
  } else {
    copy("PS_Identifier");
    copy("Sam_AccessionNum");
    copy("PatientName");
    step([&] { fields.setValue(QStringLiteral("PS_Sex"), sexText(column("PS_Sex"))); });
    // The page header caption is rewritten on each result row from the clock at that moment.
    step([&] {
      const double now = platform::Clock::now();
      report.Sections(QStringLiteral("PageHeader"))
          .Controls(QStringLiteral("lblDate"))
          .setCaption(ValueFormatter::FormatDate(now, 1, settings.dateFormat) + QLatin1Char(' ') +
                      ValueFormatter::FormatTime(now, settings.timeFormat));
    });
    // One read supplies both the creation date here and the creation time further down.
    const QVariant created = column("PS_TimeCreated");
    step([&] {
      fields.setValue(QStringLiteral("PS_DateCreated"),
                      VariantConvert::isNull(created) ? QString() : ValueFormatter::FormatDate(created, 1, settings.dateFormat));
    });
    step([&] {
      // The empty date (day 0, midnight) is no date of birth.
      const QVariant birth = column("PS_DOB");
      // A value of 0 counts as no date, the same as Null; any other value is formatted as a date.
      const bool none = VariantConvert::isNull(birth) || VariantConvert::toDouble(birth) == 0;
      fields.setValue(QStringLiteral("PS_DOB"), none ? QString() : ValueFormatter::FormatDate(birth, 1, settings.dateFormat));
    });
    copy("PS_Physician");
    copy("Tests_Name");
    // FormatResult runs only when Res_CalcAnswer is not Null, and the units and flags read below
    // come from the formatter after that call for this row's Res_ID.
    const bool answered = !VariantConvert::isNull(column("Res_CalcAnswer"));
    step([&] {
      fields.setValue(QStringLiteral("Res_CalcAnswer"),
                      answered ? results.FormatResult(VariantConvert::toLong(column("Res_ID")), settings.printQualOnly) : QString());
    });
    step([&] {
      if (!settings.unitsFromColumns) {
        fields.setValue(QStringLiteral("Tests_RptUnits"), answered ? results.Units() : QString());
        return;
      }
      const QVariant which = column("Tests_RptUnits");
      // A Tests_RptUnits value of 1 picks Tests_AltUnits; Null or any other value picks
      // Tests_DefUnits. A Null unit prints as empty text.
      const bool alternate = !VariantConvert::isNull(which) && VariantConvert::toLong(which) == 1;
      const QVariant unit = column(alternate ? "Tests_AltUnits" : "Tests_DefUnits");
      fields.setValue(QStringLiteral("Tests_RptUnits"), VariantConvert::isNull(unit) ? QVariant(QString()) : unit);
    });
    copy("Kits_LotNum");
    step([&] {
      const QVariant cps = column("Res_CorrectedCPS");
      // The corrected CPS is read as text and rewritten as number text in the configured decimal
      // format.
      fields.setValue(QStringLiteral("Res_CorrectedCPS"),
                      VariantConvert::isNull(cps)
                          ? QString()
                          : ValueFormatter::ConvertNumberText(VariantConvert::toText(cps), settings.decimalFormat, 1, -1, 0));
    });
    step([&] {
      fields.setValue(QStringLiteral("PS_TimeCreated"),
                      VariantConvert::isNull(created) ? QString() : ValueFormatter::FormatTime(created, settings.timeFormat));
    });
    copy("Res_TotalDilution");
    copy("PS_Comments");
    copy("Sam_CupNum");
    // The flags of the result formatted above.
    step([&] { fields.setValue(QStringLiteral("Flags"), answered ? results.ConcatenateFlags() : QString()); });
  }
  // Reached only once every step has returned, so the cursor never passes a row whose step raised.
  rows.MoveNext();
  eof = false;
}

}  // namespace docuforge
