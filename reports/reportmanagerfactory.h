#pragma once
// Where callers get a new report manager. The report writer installs its maker here when the host
// wires it; until then every manager is silent. Creating a manager never raises: the callers rely on it.
#include <functional>
#include <memory>
#include <utility>

#include "reports/ireportmanager.h"
#include "reports/silentreportmanager.h"

namespace docuforge {

class ReportManagerFactory {
 public:
  using Maker = std::function<std::shared_ptr<IReportManager>()>;

  static std::shared_ptr<IReportManager> CreateReportManager() {
    if (const Maker& make = maker()) {
      try {
        if (auto manager = make()) return manager;
      } catch (...) {
        // A writer that cannot start logs its own failure; the caller still gets a manager.
      }
    }
    return std::make_shared<SilentReportManager>();
  }

  // An empty maker puts the silent manager back.
  static void Install(Maker make) { maker() = std::move(make); }

 private:
  static Maker& maker() {
    static Maker installed;
    return installed;
  }
};

}  // namespace docuforge
