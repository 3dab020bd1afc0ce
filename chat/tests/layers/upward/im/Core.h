#pragma once
// An include on the layer below: allowed.
#include "chat/peer/Dispatch.h"
