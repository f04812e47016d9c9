#pragma once
// PlatformManager: the kernel's service for the content platform; it lives with the published
// level packages.

#include "Shell/Levels/PlatformManager.h"
