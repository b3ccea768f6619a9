// The functions of libxlsxwriter the register export calls are defined here
// and forward to the library, loaded once: linked, it cost 3 ms of the
// start-up. Without it each fails as the library fails when it cannot write.
#include "Main/documents/xlsxwriter_loader.h"

#include "Main/counting/shared_library.h"

#include <xlsxwriter.h>

namespace {

// The static is built by the first call, from whichever function that comes, and shared by all of
// them. The number in the name stands for the library's binary interface, which must agree with
// the header the signatures below come from.
const counting::SharedLibrary& library()
{
    static const counting::SharedLibrary xlsxwriter("libxlsxwriter.so.4");
    return xlsxwriter;
}

// Gives the calling body a local `function`, the library's own function of that name, which is
// null when there is none to call.
#define ZEQ_REAL(name) ZEQ_LIBRARY_FUNCTION(library(), name)

} // namespace

namespace documents::xlsxwriter {

// Asking is enough to load the library. generateSkorvenal does so before its first call to a
// function below.
bool loaded()
{
    return library().loaded();
}

} // namespace documents::xlsxwriter

extern "C" {

// C linkage and the header's exact signature let the export's calls bind here. RegisterWorkbook
// turns the null into a write failure.
lxw_workbook* workbook_new(const char* filename)
{
    ZEQ_REAL(workbook_new);
    return function ? function(filename) : nullptr;
}

// Callers compare only with LXW_NO_ERROR, so any other code serves as the failure.
lxw_error workbook_close(lxw_workbook* workbook)
{
    ZEQ_REAL(workbook_close);
    return function ? function(workbook) : LXW_ERROR_CREATING_XLSX_FILE;
}

void lxw_workbook_free(lxw_workbook* workbook)
{
    ZEQ_REAL(lxw_workbook_free);
    if (function)
        function(workbook);
}

lxw_format* workbook_add_format(lxw_workbook* workbook)
{
    ZEQ_REAL(workbook_add_format);
    return function ? function(workbook) : nullptr;
}

lxw_worksheet* workbook_add_worksheet(lxw_workbook* workbook, const char* sheetname)
{
    ZEQ_REAL(workbook_add_worksheet);
    return function ? function(workbook, sheetname) : nullptr;
}

lxw_error workbook_validate_sheet_name(lxw_workbook* workbook, const char* sheetname)
{
    ZEQ_REAL(workbook_validate_sheet_name);
    return function ? function(workbook, sheetname) : LXW_ERROR_CREATING_XLSX_FILE;
}

// With no result to fail by, the format setters leave the format unchanged when the function is
// missing.
void format_set_bold(lxw_format* format)
{
    ZEQ_REAL(format_set_bold);
    if (function)
        function(format);
}

void format_set_text_wrap(lxw_format* format)
{
    ZEQ_REAL(format_set_text_wrap);
    if (function)
        function(format);
}

void format_set_align(lxw_format* format, uint8_t alignment)
{
    ZEQ_REAL(format_set_align);
    if (function)
        function(format, alignment);
}

// Like the format setters, this has no way to report a missing function; the header row would then
// just not be frozen.
void worksheet_freeze_panes(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t col)
{
    ZEQ_REAL(worksheet_freeze_panes);
    if (function)
        function(worksheet, row, col);
}

lxw_error worksheet_set_column(lxw_worksheet* worksheet, lxw_col_t first_col, lxw_col_t last_col,
                               double width, lxw_format* format)
{
    ZEQ_REAL(worksheet_set_column);
    return function ? function(worksheet, first_col, last_col, width, format)
                    : LXW_ERROR_CREATING_XLSX_FILE;
}

lxw_error worksheet_write_blank(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t col,
                                lxw_format* format)
{
    ZEQ_REAL(worksheet_write_blank);
    return function ? function(worksheet, row, col, format) : LXW_ERROR_CREATING_XLSX_FILE;
}

// The error makes write_row throw, so a missing function cannot leave cells out unnoticed.
lxw_error worksheet_write_string(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t col,
                                 const char* string, lxw_format* format)
{
    ZEQ_REAL(worksheet_write_string);
    return function ? function(worksheet, row, col, string, format) : LXW_ERROR_CREATING_XLSX_FILE;
}

} // extern "C"
