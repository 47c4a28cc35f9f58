#pragma once

#include <QString>

namespace kds::server {
struct ServerAddress;
struct CopySummary;
} // namespace kds::server

// The pieces of kdsctl server that other commands run as well.
namespace kds::cli {

struct CliContext;

// What kdsctl server push does once its words are read, the closing line included; returns
// what it moved.
server::CopySummary pushWithReport(CliContext& ctx, const QString& base,
                                   const server::ServerAddress& address);

} // namespace kds::cli
