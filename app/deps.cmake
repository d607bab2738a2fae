# Outside libraries of the app: OpenSSL's SHA-256 for the referral code and
# the log tag, toml++ for app.toml, CLI11 for the command line.
find_package(OpenSSL REQUIRED)
find_package(tomlplusplus REQUIRED)
find_package(CLI11 REQUIRED)
target_link_libraries(zorvane_app PUBLIC zorvane_protocol OpenSSL::Crypto tomlplusplus::tomlplusplus CLI11::CLI11)
