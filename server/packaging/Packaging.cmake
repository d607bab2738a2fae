# The Debian package of zorvane-server: `cpack` in a build folder (DEB is the
# default generator) writes zorvane-server_VERSION_ARCH.deb there. Only the
# server component goes in; the app is not packaged.
#
#   /usr/bin/zorvane-server
#   /lib/systemd/system/zorvane-server.service   (user zorvane, SIGTERM stops it gracefully)
#   /lib/systemd/system/zorvane-server@.service  (one of several processes, port from the instance name)
#   /etc/zorvane/server.toml                     (a conffile: an upgrade keeps the operator's edits)
#   /usr/share/doc/zorvane-server/deploy.md
# The maintainer scripts create the zorvane user and /var/lib/zorvane, where
# the SQLite database lives.
set(packaging ${CMAKE_CURRENT_LIST_DIR})

install(TARGETS zorvane-server RUNTIME DESTINATION bin COMPONENT server)
# Absolute on purpose: this is where Debian and systemd look, whatever the prefix.
install(FILES ${packaging}/zorvane-server.service ${packaging}/zorvane-server@.service
  DESTINATION /lib/systemd/system COMPONENT server)
install(FILES ${packaging}/server.toml DESTINATION /etc/zorvane COMPONENT server)
install(FILES ${CMAKE_SOURCE_DIR}/docs/deploy.md DESTINATION share/doc/zorvane-server COMPONENT server)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorvane-server)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Zorvane operators <ops@zorvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Zorvane backend server: the app's endpoints, the referral host and operator commands")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL server)
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME zorvane-server)
set(CPACK_DEBIAN_SERVER_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_SERVER_PACKAGE_SUGGESTS "postgresql, nginx, sqlite3")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
  ${packaging}/postinst ${packaging}/prerm ${packaging}/postrm ${packaging}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_WARN_ON_ABSOLUTE_INSTALL_DESTINATION OFF)
include(CPack)
