#pragma once
// Runs one stored query of the main database for the report writer and hands back its rows
// disconnected (the recordsets the reports, the layout editor and the ratio rows read). Every run
// prepares its own command with its own parameters, given by name: nothing of a failed query is left
// over for the next one.
#include <QString>
#include <QVariantHash>
#include <memory>

#include "platform/db/connection.h"
#include "platform/reporting/datatable.h"

namespace docuforge {

class ReportQuery {
 public:
  // A parameter the query names but `parameters` lacks is Null; a name that the query does not have is
  // refused (it would be a wrong query for the call). Database errors are raised as they come.
  static std::shared_ptr<reporting::DataTable> run(const std::shared_ptr<platform::db::Connection>& connection,
                                                   const QString& name, const QVariantHash& parameters = {});
};

}  // namespace docuforge
