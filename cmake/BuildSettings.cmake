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
