// Routing of the codec libraries' log messages. One callback, installed in libavutil by the
// engine, receives every message on whatever thread logs it, joins each thread's pieces into
// whole lines and hands every line to every live engine, which attributes it to the task
// running on that thread.
//
// Locks: the log list has a lock of its own, held only while a thread's text is joined; the
// engine list lock is held only to copy the list. No lock of this file is held while a line
// is delivered, so an engine's lock never waits for either of them in reverse order.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "engine/log_list.h"

namespace vellasto {

class TCustomFFmpegEngine;

// Longest text a thread's pending line plus one message may hold.
inline constexpr int kLogBufferSize = 2048;

// The process-wide list of live engines. Unregistering waits until no delivery to that
// engine is in progress.
void RegisterEngine(TCustomFFmpegEngine* engine);
void UnregisterEngine(TCustomFFmpegEngine* engine);

// Forgets every thread's unfinished line.
void ClearLogList();

// Joins `message` to the unfinished text of `item`, prefixed "[name @ ADDRESS]" when
// `className` is given and the item holds no text; returns the lines completed by a line
// feed and leaves the rest in the item. The joined text is cut at kLogBufferSize characters;
// an unfinished text that fills the whole buffer is returned as a line of its own rather than
// blocking the thread's later lines.
std::vector<std::string> JoinLogText(TLogItem& item, const char* className,
                                     const void* classAddress, const std::string& message);

// The callback installed with av_log_set_callback.
void LibraryLogCallback(void* context, int level, const char* format, va_list arguments);

// Installs LibraryLogCallback in the bound libavutil.
void InstallLibraryLogCallback();

}  // namespace vellasto
