#include "Engine/Ui/InGame/InGameUi.h"
