# One interface target carries every third-party library the core links.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(spdlog REQUIRED)
find_package(Boost 1.81 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(PNG REQUIRED)
find_package(CURL REQUIRED)
pkg_check_modules(YAML REQUIRED IMPORTED_TARGET yaml-0.1)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(NOTIFY REQUIRED IMPORTED_TARGET libnotify)

add_library(marplune_deps INTERFACE)
target_link_libraries(marplune_deps INTERFACE
  Threads::Threads
  nlohmann_json::nlohmann_json
  spdlog::spdlog
  Boost::headers
  ICU::uc ICU::i18n
  PNG::PNG
  CURL::libcurl
  PkgConfig::YAML
  PkgConfig::SODIUM
  PkgConfig::BROTLI
  PkgConfig::GTK
  PkgConfig::WEBKIT
  PkgConfig::NOTIFY)
target_compile_definitions(marplune_deps INTERFACE
  BOOST_ASIO_NO_DEPRECATED)
