// The compiled part of the network library (Asio, its TLS layer, Beast), built once here
// rather than inline in every file that includes their headers: the kaz_netlib target
// builds those files with BOOST_ASIO_SEPARATE_COMPILATION and
// BOOST_BEAST_SEPARATE_COMPILATION, and links this one in.
// Boost 1.74's Asio uses std::exchange without including <utility>.
#include <utility>
//
#include <boost/asio/impl/src.hpp>
#include <boost/asio/ssl/impl/src.hpp>
#include <boost/beast/src.hpp>
