#!/usr/bin/python3
"""Time xlrd on a .xls workbook, for comparison with workbook_xls_bench: opens
the workbook and reads every cell value of every sheet; prints CPU seconds,
cells/s and peak memory.

usage: bench_xlrd.py FILE.xls
"""
import resource, sys, time

import xlrd

def main():
    path = sys.argv[1]
    start = time.process_time()
    wb = xlrd.open_workbook(path, on_demand=False)
    cells = 0
    chars = 0
    for sheet in wb.sheets():
        for r in range(sheet.nrows):
            for v in sheet.row_values(r):
                cells += 1
                if v != '':
                    chars += len(str(v))
    secs = time.process_time() - start
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
    print('xlrd: %s: %d cells in %.2f s CPU, %.0f cells/s, peak RSS %.0f MB' % (path, cells, secs, cells / secs, peak))

if __name__ == '__main__':
    main()
