/* A frame-hook plug-in for the tests. argv[1] is "+N" (add N to the first byte of plane 0),
   "*N" (multiply it by N) or "fail" (Configure refuses). Process records what it was given;
   the Hook* functions let the tests read it back. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
    uint8_t* data[4];
    int linesize[4];
} Picture;

typedef struct {
    char op;
    int value;
    const char* path; /* argv[0], kept: the caller must keep argv alive */
} Context;

static int gConfigureCount, gProcessCount, gReleaseCount;
static int64_t gLastPts;
static int gLastFormat, gLastWidth, gLastHeight, gLastPathLength;

int HookConfigureCount(void) {
    return gConfigureCount;
}
int HookProcessCount(void) {
    return gProcessCount;
}
int HookReleaseCount(void) {
    return gReleaseCount;
}
int64_t HookLastPts(void) {
    return gLastPts;
}
int HookLastFormat(void) {
    return gLastFormat;
}
int HookLastWidth(void) {
    return gLastWidth;
}
int HookLastHeight(void) {
    return gLastHeight;
}
int HookLastPathLength(void) {
    return gLastPathLength;
}

#ifndef HOOK_WITHOUT_CONFIGURE
int Configure(void** context, int argc, char* argv[]) {
    ++gConfigureCount;
    if (argc > 1 && strcmp(argv[1], "fail") == 0) return 1;
    Context* c = calloc(1, sizeof(Context));
    if (!c) return 1;
    c->op = argc > 1 ? argv[1][0] : '+';
    c->value = argc > 1 ? atoi(argv[1] + 1) : 1;
    c->path = argv[0];
    *context = c;
    return 0;
}

void Release(void* context) {
    ++gReleaseCount;
    free(context);
}
#endif

#ifndef HOOK_WITHOUT_PROCESS
void Process(void* context, Picture* picture, int format, int width, int height, int64_t pts) {
    const Context* c = context;
    ++gProcessCount;
    gLastPts = pts;
    gLastFormat = format;
    gLastWidth = width;
    gLastHeight = height;
    if (!c) {
        picture->data[0][0] += 1;
        return;
    }
    gLastPathLength = (int)strlen(c->path);
    if (c->op == '*')
        picture->data[0][0] = (uint8_t)(picture->data[0][0] * c->value);
    else
        picture->data[0][0] = (uint8_t)(picture->data[0][0] + c->value);
}
#endif
