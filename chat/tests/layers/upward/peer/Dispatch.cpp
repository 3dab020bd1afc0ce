// A peer-layer file that names the IM core above it: the layer check must refuse it.
#include "chat/im/Core.h"
#include "chat/peer/Dispatch.h"
