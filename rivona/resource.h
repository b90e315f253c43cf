// Resource numbers of rivona.dll besides the name tables.
#pragma once

#define IDB_REGISTER 200
#define IDB_FOLDER 201
