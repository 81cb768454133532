#!/usr/bin/env python3
"""Prints what xlrd reads from a workbook, one fact a line, for the tests to compare."""
import sys
import xlrd

book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
kinds = {xlrd.XL_CELL_EMPTY: "empty", xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number",
         xlrd.XL_CELL_BOOLEAN: "bool", xlrd.XL_CELL_ERROR: "error", xlrd.XL_CELL_BLANK: "blank"}
for s in book.sheets():
    print("sheet", s.name)
    for r in range(s.nrows):
        for c in range(s.ncols):
            cell = s.cell(r, c)
            if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                continue
            value = cell.value
            if cell.ctype == xlrd.XL_CELL_NUMBER:
                value = repr(float(value))
            elif cell.ctype == xlrd.XL_CELL_ERROR:
                value = xlrd.error_text_from_code[value]
            xf = book.xf_list[cell.xf_index]
            font = book.font_list[xf.font_index]
            print("cell", r, c, kinds[cell.ctype], value)
            print("font", r, c, font.name, font.height, int(font.bold), int(font.italic),
                  book.colour_map.get(font.colour_index), xf.alignment.hor_align)
    for (r1, r2, c1, c2) in s.merged_cells:
        print("merge", r1, r2 - 1, c1, c2 - 1)
    for c, info in sorted(s.colinfo_map.items()):
        print("column", c, info.width, int(info.hidden))
    for r, info in sorted(s.rowinfo_map.items()):
        print("row", r, info.height, int(info.hidden))
