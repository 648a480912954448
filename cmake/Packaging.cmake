# Debian package of the programs (scripts/package.sh runs cpack -G DEB on a Release build).
#
# The FFmpeg libraries and PulseAudio's simple API are loaded at run time, so dpkg-shlibdeps
# cannot see them: they are named here. Everything linked (C++ runtime, libopencore-amrnb,
# Qt) is found by dpkg-shlibdeps.
include(GNUInstallDirs)

# Each program's folder installs the program and its files (cli/, app/gui/).

# Debian names a shared-library package after the library and its major version, the same
# major version the binding loads ("libavcodec.so.59" from libavcodec59).
set(vellasto_runtime_depends)
foreach(module libavcodec libavformat libavutil libswscale libswresample)
  string(REGEX MATCH "^[0-9]+" major "${FFMPEG_HDR_${module}_VERSION}")
  if(NOT major)
    message(FATAL_ERROR "Packaging: no version found for ${module}")
  endif()
  list(APPEND vellasto_runtime_depends "${module}${major}")
endforeach()
if(TARGET vellasto)
  # The window cannot start without a platform plugin; Debian only recommends it.
  list(APPEND vellasto_runtime_depends qt6-qpa-plugins)
endif()
if(TARGET vellasto OR EXISTS ${PROJECT_SOURCE_DIR}/preview/CMakeLists.txt)
  # The preview's sound output (libpulse-simple.so.0).
  list(APPEND vellasto_runtime_depends libpulse0)
endif()
list(JOIN vellasto_runtime_depends ", " vellasto_runtime_depends)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vellasto)
set(CPACK_PACKAGE_VENDOR Quorva)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Batch converter for RealMedia files (.rm, .rmvb, .ra)")
set(CPACK_PACKAGE_DESCRIPTION
    "Vellasto turns archives of RealMedia files, many at a time, into files that today's\n\
players and devices read: MP4, AVI, MOV, MPEG, VCD/SVCD, WMV, FLV, 3GP, MP3, AAC, WAV\n\
and device presets. It has a Qt window and a command line (vellasto-cli), and uses the\n\
system's FFmpeg libraries.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vellasto developers <vellasto@quorva.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${vellasto_runtime_depends}")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_INSTALL_DIRECTORY vellasto)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
