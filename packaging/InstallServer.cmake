# Run at install time (cmake --install, or CPack making the package), when the prefix is
# known: the server's systemd unit, which names the program, its settings file and its
# documentation by their installed paths, the sample settings file and, when there is
# one, the log rotation. Under the /usr prefix (the Debian package) the settings go to
# /etc/kaz, else to PREFIX/etc/kaz. KAZ_PACKAGING_DIR, KAZ_PACKAGING_BINARY_DIR and
# KAZ_SERVER_DOCS_DIR are set by the install step before this script.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(kaz_etc_dir "/etc")
else()
  set(kaz_etc_dir "${CMAKE_INSTALL_PREFIX}/etc")
endif()
set(kaz_config_dir "${kaz_etc_dir}/kaz")
set(KAZ_SERVER_BIN "${CMAKE_INSTALL_PREFIX}/bin/kaz-server")
set(KAZ_SERVER_CONFIG "${kaz_config_dir}/kaz-server.toml")
set(KAZ_SERVER_DOCS "${CMAKE_INSTALL_PREFIX}/${KAZ_SERVER_DOCS_DIR}")
configure_file("${KAZ_PACKAGING_DIR}/kaz-server.service.in"
               "${KAZ_PACKAGING_BINARY_DIR}/unit/kaz-server.service" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system" TYPE FILE
     FILES "${KAZ_PACKAGING_BINARY_DIR}/unit/kaz-server.service")
file(INSTALL DESTINATION "${kaz_config_dir}" TYPE FILE
     FILES "${KAZ_PACKAGING_DIR}/kaz-server.toml")
if(EXISTS "${KAZ_PACKAGING_DIR}/kaz-server.logrotate")
  file(INSTALL DESTINATION "${kaz_etc_dir}/logrotate.d" TYPE FILE
       FILES "${KAZ_PACKAGING_DIR}/kaz-server.logrotate" RENAME kaz-server)
endif()

# The browser files the server serves from its web_root install here, under
# ${CMAKE_INSTALL_PREFIX}/share/kaz-server/web, once the server has them.
