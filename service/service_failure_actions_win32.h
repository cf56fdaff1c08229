// What the service control manager does when the service ends without having been asked to:
// restart it after 10 s, twice, then leave it stopped; a day without failures starts the count
// again. Installing registers exactly this; it is its own piece because Wine's service manager
// does not keep failure actions, so only a test of the structure itself can see them.
#pragma once

#include <windows.h>

namespace tk {

class ServiceFailureActions {
 public:
  ServiceFailureActions();
  // The structure points into this object's own actions.
  ServiceFailureActions(const ServiceFailureActions&) = delete;
  ServiceFailureActions& operator=(const ServiceFailureActions&) = delete;

  // For ChangeServiceConfig2W with SERVICE_CONFIG_FAILURE_ACTIONS.
  SERVICE_FAILURE_ACTIONSW* get() { return &config_; }

 private:
  SC_ACTION actions_[3];
  SERVICE_FAILURE_ACTIONSW config_{};
};

}  // namespace tk
