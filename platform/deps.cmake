# Outside libraries of zorvane_platform: libcurl for HTTP. Picture decoding
# is behind an interface that platform/sdl implements, so nothing here needs
# SDL. The target is global so that tests can use the same library directly.
pkg_check_modules(ZORVANE_CURL REQUIRED IMPORTED_TARGET GLOBAL libcurl>=7.85)
target_link_libraries(zorvane_platform PRIVATE PkgConfig::ZORVANE_CURL)
