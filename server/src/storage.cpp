/*
 * Chooses the backend by the URL's prefix: SQLite gets the path after the seven characters of
 * "sqlite:", PostgreSQL the whole URL.
 */
#include "storage.h"

namespace chibiserver {

std::unique_ptr<Storage> openStorage(const std::string& url, int poolSize) {
    if (url.rfind("sqlite:", 0) == 0) return openSqlite(url.substr(7));
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) return openPostgres(url, poolSize);
    throw StorageError("--db takes sqlite:PATH or postgresql://...");
}

}  // namespace chibiserver
