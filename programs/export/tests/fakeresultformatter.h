#pragma once
// A result formatter whose answers the test sets per result id, and which fails on cue.
#include "platform/core/error.h"
#include "programs/export/iresultformatter.h"

#include <QHash>
#include <optional>

namespace outfeed::testing {

class FakeResultFormatter : public IResultFormatter {
 public:
  struct Answer {
    QString text;
    QString flags;
    QString units;
    bool inRange = true;
  };
  struct Script {
    QHash<int32_t, Answer> answers;
    QHash<int32_t, int32_t> failures;  // result id -> error number raised by FormatResult
  };
  explicit FakeResultFormatter(std::shared_ptr<Script> script) : m_script(std::move(script)) {}

  QString FormatResult(int32_t lResultID, bool) override {
    if (m_script->failures.contains(lResultID))
      throw platform::Error(m_script->failures.value(lResultID), QStringLiteral("Fake"), QStringLiteral("scripted"));
    m_last = m_script->answers.value(lResultID, Answer{QStringLiteral("1.00"), {}, QStringLiteral("mIU/L"), true});
    return m_last.text;
  }
  QString ConcatenateFlags() override { return m_last.flags; }
  QString Units() override { return m_last.units; }
  bool InReviewRange() override { return m_last.inRange; }

 private:
  std::shared_ptr<Script> m_script;
  Answer m_last;
};

}  // namespace outfeed::testing
