// Hooks the network services into the lifecycle: the registry, the listener,
// the broadcast worker and the run loop are made at create step 9, the run
// starts at step 12, and everything stops in the exit's order.
#pragma once

void RegisterNetworkLifecycle();
