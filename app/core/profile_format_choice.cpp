#include "app/core/profile_format_choice.h"
