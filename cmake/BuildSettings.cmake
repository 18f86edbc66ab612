# Build settings compiled into one generated header. The defaults use the
# reserved .test domain, so a default build never reaches a real host.
set(ZELVO_PANEL_HOST "panel.zelvo.test" CACHE STRING "Host of the games panel")
set(ZELVO_GLOBE_PANEL_HOST "globe.zelvo.test" CACHE STRING "Host of the platform's globe panel")
set(ZELVO_MAKER_DOMAIN "zelvo.test" CACHE STRING "The platform's domain")
set(ZELVO_APP_IDENTIFIER "test.zelvo.games" CACHE STRING "Application identifier (reverse-domain name)")
set(ZELVO_SIGNIN_SERVICE "test.zelvo.desktop.signin" CACHE STRING "Credential store service of the shared sign-in")
set(ZELVO_COMPANY_NAME "Zelvo" CACHE STRING "Company name of the version resource")
set(ZELVO_LEGAL_NOTICE "Copyright (c) Zelvo" CACHE STRING "Legal notice of the version resource")
set(ZELVO_PANEL_PATH "/app/games?standalone=1&sv=1.1.0.58" CACHE STRING "Path and query of the panel start address")

file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/generated/config)
configure_file(${PROJECT_SOURCE_DIR}/config/build_settings.h.in
               ${PROJECT_BINARY_DIR}/generated/config/build_settings.h @ONLY)

# The builds: the games build and one per tool family. They differ only in the
# panel path, which a one-function object per build supplies at link time, so
# every other object is compiled once for all of them.
set(ZELVO_FAMILIES system-monitor security-suite terminal file-manager remote-desktop)
set(ZELVO_BUILDS games ${ZELVO_FAMILIES})
foreach(family ${ZELVO_FAMILIES})
  string(TOUPPER "${family}" upper)
  string(REPLACE "-" "_" upper "${upper}")
  set(ZELVO_${upper}_PANEL_PATH "/app/${family}?standalone=1" CACHE STRING "Panel path and query of the ${family} build")
endforeach()

# zelvo_panel_object(<build>): the object library zelvo_panel_<build>.
function(zelvo_panel_object build)
  if(build STREQUAL "games")
    set(ZELVO_BUILD_PANEL_PATH "${ZELVO_PANEL_PATH}")
  else()
    string(TOUPPER "${build}" upper)
    string(REPLACE "-" "_" upper "${upper}")
    set(ZELVO_BUILD_PANEL_PATH "${ZELVO_${upper}_PANEL_PATH}")
  endif()
  set(ZELVO_BUILD_NAME ${build})
  set(source ${PROJECT_BINARY_DIR}/generated/panel/${build}.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/config/panel_address.cpp.in ${source} @ONLY)
  add_library(zelvo_panel_${build} OBJECT ${source})
  target_include_directories(zelvo_panel_${build} PRIVATE ${PROJECT_BINARY_DIR}/generated)
endfunction()
foreach(build ${ZELVO_BUILDS})
  zelvo_panel_object(${build})
endforeach()

# zelvo_link_panel(<target> [<build>]): links the build's panel address into an
# executable; the games build's when none is named.
function(zelvo_link_panel target)
  set(build games)
  if(ARGC GREATER 1)
    set(build ${ARGV1})
  endif()
  target_link_libraries(${target} PRIVATE zelvo_panel_${build})
endfunction()
