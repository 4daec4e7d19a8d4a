#pragma once
// Where callers get a new report manager: the report writer's ReportManager, unless a test installed
// a maker of its own. Creating a manager never raises: the callers rely on it (a manager whose start
// failed logs that itself).
#include <functional>
#include <memory>
#include <utility>

#include "reports/ireportmanager.h"
#include "reports/reportmanager.h"

namespace docuforge {

class ReportManagerFactory {
 public:
  using Maker = std::function<std::shared_ptr<IReportManager>()>;

  static std::shared_ptr<IReportManager> CreateReportManager() {
    if (const Maker& make = maker()) {
      if (auto manager = make()) return manager;
    }
    return std::make_shared<ReportManager>();
  }

  // An empty maker puts the report writer back.
  static void Install(Maker make) { maker() = std::move(make); }

 private:
  static Maker& maker() {
    static Maker installed;
    return installed;
  }
};

}  // namespace docuforge
