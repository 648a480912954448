# The FFmpeg libraries are bound at run time (dlopen); only their headers are used
# at build time. Nothing in the project links them: vellasto::ffmpeg_headers carries
# include directories and the major versions, never a library.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFMPEG_HDR REQUIRED libavcodec libavformat libavutil libswscale libswresample)
add_library(vellasto_ffmpeg_headers INTERFACE)
add_library(vellasto::ffmpeg_headers ALIAS vellasto_ffmpeg_headers)
target_include_directories(vellasto_ffmpeg_headers SYSTEM INTERFACE ${FFMPEG_HDR_INCLUDE_DIRS})
