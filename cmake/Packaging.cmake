# Debian packages of the programs (scripts/package.sh runs cpack -G DEB on a build made with
# dpkg-buildflags' hardening flags).
#
# Two packages: vellasto-cli (the command line, its manual page and completion; no Qt, no
# PulseAudio, so a server converting archives needs no desktop libraries) and vellasto (the
# window). The window's program carries its own engine (the layers are static libraries), and
# the package depends on vellasto-cli of the same version: one install gives both front ends,
# and both always convert alike.
#
# The FFmpeg libraries and PulseAudio's simple API are loaded at run time, so dpkg-shlibdeps
# cannot see them: they are named here. Everything linked (C++ runtime, libopencore-amrnb,
# Qt) is found by dpkg-shlibdeps.
include(GNUInstallDirs)

# Each program's folder installs the program and its files (cli/, app/gui/), into the
# component its folder names (set where the folders are added).

# Manual pages and changelogs are installed gzipped (-n: no name or time in the header, so
# the same tree gives the same package), at install time so `cmake --install` needs nothing
# built beyond the programs.
function(vellasto_install_gzipped source destination component)
  get_filename_component(name ${source} NAME)
  install(CODE "
    set(target \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}\")
    file(MAKE_DIRECTORY \"\${target}\")
    message(STATUS \"Installing: \${target}/${name}.gz\")
    execute_process(COMMAND gzip -9nc \"${source}\" OUTPUT_FILE \"\${target}/${name}.gz\"
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR \"gzip ${source} failed\")
    endif()" COMPONENT ${component})
endfunction()

vellasto_install_gzipped(${PROJECT_SOURCE_DIR}/cli/doc/vellasto-cli.1
                         ${CMAKE_INSTALL_MANDIR}/man1 cli)
vellasto_install_gzipped(${PROJECT_SOURCE_DIR}/worker/doc/vellasto-worker.1
                         ${CMAKE_INSTALL_MANDIR}/man1 cli)
set(vellasto_packages cli)
if(TARGET vellasto)
  list(APPEND vellasto_packages gui)
  vellasto_install_gzipped(${PROJECT_SOURCE_DIR}/app/gui/doc/vellasto.1
                           ${CMAKE_INSTALL_MANDIR}/man1 gui)
  install(FILES ${PROJECT_SOURCE_DIR}/app/gui/desktop/vellasto.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo RENAME com.quorva.vellasto.metainfo.xml
          COMPONENT gui)
endif()
# Each package's copyright and changelog, where Debian keeps them.
foreach(component ${vellasto_packages})
  set(package vellasto-cli)
  if(component STREQUAL gui)
    set(package vellasto)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  vellasto_install_gzipped(${PROJECT_SOURCE_DIR}/debian/changelog
                           ${CMAKE_INSTALL_DATADIR}/doc/${package} ${component})
endforeach()

# Debian names a shared-library package after the library and its major version, the same
# major version the binding loads ("libavcodec.so.59" from libavcodec59).
set(vellasto_ffmpeg_depends)
foreach(module libavcodec libavformat libavutil libswscale libswresample)
  string(REGEX MATCH "^[0-9]+" major "${FFMPEG_HDR_${module}_VERSION}")
  if(NOT major)
    message(FATAL_ERROR "Packaging: no version found for ${module}")
  endif()
  list(APPEND vellasto_ffmpeg_depends "${module}${major}")
endforeach()
set(vellasto_gui_depends "vellasto-cli (= ${PROJECT_VERSION})" ${vellasto_ffmpeg_depends}
    # The window cannot start without a platform plugin; Debian only recommends it.
    qt6-qpa-plugins
    # The preview's sound output (libpulse-simple.so.0).
    libpulse0)
list(JOIN vellasto_ffmpeg_depends ", " vellasto_cli_depends)
list(JOIN vellasto_gui_depends ", " vellasto_gui_depends)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${vellasto_packages})
set(CPACK_PACKAGE_NAME vellasto)
set(CPACK_PACKAGE_VENDOR Quorva)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vellasto developers <vellasto@quorva.example>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quorva.example/vellasto")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_INSTALL_DIRECTORY vellasto)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME vellasto-cli)
set(CPACK_DEBIAN_CLI_PACKAGE_DEPENDS "${vellasto_cli_depends}")
set(CPACK_DEBIAN_CLI_PACKAGE_SUGGESTS bash-completion)
set(CPACK_COMPONENT_CLI_DESCRIPTION
    "batch converter for RealMedia files, command line\n\
Vellasto turns archives of RealMedia files (.rm, .rmvb, .ra), many at a\n\
time, into files that today's players and devices read: MP4, AVI, MOV,\n\
MPEG, VCD/SVCD, WMV, FLV, 3GP, MP3, AAC, WAV and device presets. It uses\n\
the system's FFmpeg libraries.\n\
.\n\
This package holds the command line, vellasto-cli, which needs no desktop:\n\
shards, resumable runs and JSON results make it fit for large archives.")
set(CPACK_DEBIAN_GUI_PACKAGE_NAME vellasto)
set(CPACK_DEBIAN_GUI_PACKAGE_DEPENDS "${vellasto_gui_depends}")
set(CPACK_COMPONENT_GUI_DESCRIPTION
    "batch converter for RealMedia files, Qt window\n\
Vellasto turns archives of RealMedia files (.rm, .rmvb, .ra), many at a\n\
time, into files that today's players and devices read: MP4, AVI, MOV,\n\
MPEG, VCD/SVCD, WMV, FLV, 3GP, MP3, AAC, WAV and device presets.\n\
.\n\
This package holds the window, vellasto, with a file list, a preview and\n\
the options dialog.")
include(CPack)
