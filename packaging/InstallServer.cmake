# Run at install time (cmake --install, or CPack making the package), when the prefix is
# known: the server's systemd unit, which names the program and its settings file by their
# installed paths, and the sample settings file. Under the /usr prefix (the Debian package)
# the settings go to /etc/kaz, else to PREFIX/etc/kaz. KAZ_PACKAGING_DIR and
# KAZ_PACKAGING_BINARY_DIR are set by the install step before this script.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(kaz_config_dir "/etc/kaz")
else()
  set(kaz_config_dir "${CMAKE_INSTALL_PREFIX}/etc/kaz")
endif()
set(KAZ_SERVER_BIN "${CMAKE_INSTALL_PREFIX}/bin/kaz-server")
set(KAZ_SERVER_CONFIG "${kaz_config_dir}/kaz-server.toml")
configure_file("${KAZ_PACKAGING_DIR}/kaz-server.service.in"
               "${KAZ_PACKAGING_BINARY_DIR}/unit/kaz-server.service" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system" TYPE FILE
     FILES "${KAZ_PACKAGING_BINARY_DIR}/unit/kaz-server.service")
file(INSTALL DESTINATION "${kaz_config_dir}" TYPE FILE
     FILES "${KAZ_PACKAGING_DIR}/kaz-server.toml")
