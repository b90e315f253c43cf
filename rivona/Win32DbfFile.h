// Table files on Win32: CreateFileW for reading and writing with no sharing.
#pragma once

#include "rivona/DbfFile.h"

namespace rivona {

class Win32DbfFileSystem : public DbfFileSystem {
public:
    OpenResult Open(const std::string& path, std::unique_ptr<DbfFile>& file) override;
};

}  // namespace rivona
