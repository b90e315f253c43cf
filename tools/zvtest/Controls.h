// Control IDs of zv-test's window (ZvTest.rc); the Wine test drives them by
// these numbers, so they stay as they are.
#pragma once

#define IDD_MAIN 100
#define IDI_MAIN 101

#define IDC_DRIVER 1001
#define IDC_CONNECT 1002
#define IDC_DISCONNECT 1003
#define IDC_SETTINGS 1004
#define IDC_STATE 1005

#define IDC_PROPERTIES 1010
#define IDC_PROPERTY 1011
#define IDC_VALUE 1012
#define IDC_SET 1013

#define IDC_METHOD 1020
#define IDC_ARGUMENTS 1021
#define IDC_CALL 1022
#define IDC_RESULT 1023
#define IDC_ERROR_CODE 1024
#define IDC_ERROR_TEXT 1025

#define IDC_EVENTS 1030
#define IDC_LOG 1031

// 1040..1045: the job buttons (DriverCatalog.h, kFirstJobControl).
#define IDC_JOB_1 1040
#define IDC_JOB_2 1041
#define IDC_JOB_3 1042
#define IDC_JOB_4 1043
#define IDC_JOB_5 1044
#define IDC_JOB_6 1045
