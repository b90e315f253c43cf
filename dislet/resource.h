// Resource numbers of dislet.dll besides the name tables.
#pragma once

#define IDB_REGISTER 200
