/* Stand-in for libswscale with the right version and none of the other functions. */
#include <libswscale/version.h>

unsigned swscale_version(void) {
    return LIBSWSCALE_VERSION_INT;
}
