#pragma once

namespace zorvane::server {

// The name of an SQLite VFS that is the platform's own but for one thing: a
// connection's writes to its write-ahead log are gathered in memory and
// reach the file as one write, just before the log is synced, read, resized,
// closed, or its new end is shown to other connections.
//
// SQLite writes each frame of a commit with two small writes (header, page),
// so a commit of thirty pages costs sixty system calls before its sync; the
// commit is what every durable answer waits for. What reaches the disk, in
// which order relative to each sync, and when a commit returns, is unchanged:
// a commit still returns only after its frames are written and synced.
//
// Registered with SQLite on the first call; safe to call from any thread.
const char* gatheringVfsName();

} // namespace zorvane::server
