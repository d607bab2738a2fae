#pragma once

namespace zorvane::server {

// The name of an SQLite VFS that is the platform's own but for one thing: a
// connection's writes to its write-ahead log are gathered in memory and
// reach the file as one write, just before the log is synced, read, resized,
// closed, its new end is shown to other connections, or the connection gives
// up the log's write lock (after which another connection may write there).
//
// SQLite writes each frame of a commit with two small writes (header, page),
// so a commit of thirty pages costs sixty system calls before its sync; the
// commit is what every durable answer waits for. What reaches the disk, in
// which order relative to each sync, and when a commit returns, is unchanged:
// a commit still returns only after its frames are written and synced.
//
// Registered with SQLite on the first call; safe to call from any thread.
const char* gatheringVfsName();

// While one of these lives on a thread, a sync of a write-ahead log asked for
// on that thread (a commit's) writes the log's gathered frames out, reporting
// any failure to SQLite as usual, but leaves the sync itself to the owner of
// the scope: it must sync the log before it counts the commit as durable.
// GroupCommitWriter does that from its second thread, so the writer goes on
// with the next group while the disk works.
class DeferredLogSync {
public:
    DeferredLogSync();
    ~DeferredLogSync();
    DeferredLogSync(const DeferredLogSync&) = delete;
    DeferredLogSync& operator=(const DeferredLogSync&) = delete;
};

} // namespace zorvane::server
