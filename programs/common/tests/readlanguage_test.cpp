// The language read at start: the configuration row's language becomes the process language; without
// a main database the error reaches the caller unchanged and the language stays.
#include "programs/common/readlanguage.h"

#include "database/tests/strongboxtestdatabase.h"
#include "platform/core/error.h"
#include "platform/core/textserver.h"

#include <gtest/gtest.h>

using strongbox::testsupport::StrongboxTestDatabase;

TEST(ReadLanguage, TakesTheConfiguredLanguageAsTheProcessLanguage) {
  StrongboxTestDatabase db;
  db.execute(QStringLiteral("UPDATE VarenluxConfiguration SET IC_Language = 9"));
  EXPECT_EQ(common::ReadLanguage(), globals::RUSSIAN);
  EXPECT_EQ(platform::TextServer::processLanguage(), globals::RUSSIAN);

  db.removeMainPathSetting();
  platform::TextServer::setProcessLanguage(globals::GERMAN);
  EXPECT_THROW(common::ReadLanguage(), platform::Error);
  EXPECT_EQ(platform::TextServer::processLanguage(), globals::GERMAN);
  platform::TextServer::setProcessLanguage(globals::ENGLISH);
}
