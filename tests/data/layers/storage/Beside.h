// storage may use platform, but not the window toolkit.
#include "platform/Files.h"
#include <QString>
