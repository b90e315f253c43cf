// Table files on Win32: CreateFileW for reading and writing with no sharing.
#pragma once

#include "rivona/DbfFile.h"

namespace rivona {

class TWin32DbfFileSystem : public TDbfFileSystem {
public:
    OpenResult Open(const std::string& path, std::unique_ptr<TDbfFile>& file) override;
};

}  // namespace rivona
