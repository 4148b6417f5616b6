#!/usr/bin/python3
"""Reference dump of one workbook made by an independent reader, in the format compare_dump.py reads:
xlrd 1.2.0 for BIFF files (.xls), openpyxl 3.0.9 (data_only=True) for OOXML packages (.xlsx/.xlsm).

usage: reference_dump.py WORKBOOK [OUT.tsv]      (OUT defaults to standard output)
       reference_dump.py --dir FILES_DIR OUT_DIR  (one OUT_DIR/<file>.tsv per file)

Lines starting with '#' are metadata (#file, #format, #library, #datemode, #biff_version, #note, #sheets,
#error, and '#sheet <index> <name> <state> <kind>' before each sheet's rows). Every other line is one
non-empty row: '<row from 1> TAB <type codes> TAB <cells...>' with trailing empty cells trimmed. Type codes:
s string, S very long string (len=N;sha256=<hex>), n float, i int, b boolean, e error text, d ISO date-time
(openpyxl), D date serial (xlrd), - empty. Backslash, TAB, LF and CR in texts are written \\, \t, \n, \r.
"""
import datetime
import hashlib
import os
import struct
import sys
import zipfile

LONG_TEXT = 1000  # strings longer than this are written as their length and hash


def esc(t):
    return t.replace('\\', '\\\\').replace('\t', '\\t').replace('\n', '\\n').replace('\r', '\\r')


def text_cell(t):
    if len(t) > LONG_TEXT:
        return 'S', 'len=%d;sha256=%s' % (len(t), hashlib.sha256(t.encode('utf-8')).hexdigest())
    return 's', esc(t)


OLE_MAGIC = b'\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1'


def ole_stream_names(data):
    """Names of the directory entries of a compound file (best effort, for the #format line only)."""
    try:
        sector_shift = struct.unpack_from('<H', data, 30)[0]
        ssz = 1 << sector_shift
        first_dir = struct.unpack_from('<I', data, 48)[0]
        num_fat = struct.unpack_from('<I', data, 44)[0]
        difat = list(struct.unpack_from('<109I', data, 76))[:min(num_fat, 109)]
        fat = []
        for s in difat:
            off = (s + 1) * ssz
            fat.extend(struct.unpack_from('<%dI' % (ssz // 4), data, off))
        names, sec, seen = [], first_dir, set()
        while sec < 0xFFFFFFFA and sec not in seen and sec < len(fat):
            seen.add(sec)
            off = (sec + 1) * ssz
            for i in range(ssz // 128):
                e = data[off + i * 128: off + i * 128 + 128]
                if len(e) < 128:
                    break
                nlen = struct.unpack_from('<H', e, 64)[0]
                if 2 <= nlen <= 64:
                    names.append(e[:nlen - 2].decode('utf-16-le', errors='replace'))
            sec = fat[sec]
        return names
    except (struct.error, IndexError):
        return []


def sniff_format(path, data, biff_version=None):
    if data[:8] == OLE_MAGIC:
        names = [n.lower() for n in ole_stream_names(data)]
        if 'encryptedpackage' in names:
            return 'OLE2/encrypted-OOXML'
        if biff_version:
            return 'OLE2/BIFF%d' % (8 if biff_version >= 80 else 5 if biff_version >= 50 else biff_version // 10)
        if 'workbook' in names:
            return 'OLE2/BIFF8'
        if 'book' in names:
            return 'OLE2/BIFF5'
        return 'OLE2/unknown'
    if data[:4] == b'PK\x03\x04':
        try:
            with zipfile.ZipFile(path) as z:
                ct = z.read('[Content_Types].xml').decode('utf-8', errors='replace')
        except Exception:
            return 'ZIP/unknown'
        low = ct.lower()
        if 'sheet.binary.macroenabled' in low:
            return 'OOXML/xlsb'
        if 'macroenabled' in low:
            return 'OOXML/xlsm'
        if 'spreadsheetml.template' in low:
            return 'OOXML/xltx'
        if 'spreadsheetml' in low:
            return 'OOXML/xlsx'
        return 'ZIP/unknown'
    if len(data) >= 4:
        rec, ln = struct.unpack_from('<HH', data, 0)
        bof = {0x0009: 2, 0x0209: 3, 0x0409: 4, 0x0809: 5}
        if rec in bof:
            if biff_version:
                v = biff_version // 10
                if biff_version >= 80:
                    v = 8
                return 'raw-BIFF%d' % v
            return 'raw-BIFF%d' % bof[rec]
    return 'unknown'


def dump_xls(path, out):
    import xlrd
    out.append('#library\txlrd 1.2.0')
    try:
        book = xlrd.open_workbook(path, logfile=open(os.devnull, 'w'))
    except Exception as e:
        return None, '%s: %s' % (type(e).__name__, str(e).replace('\n', ' ').replace('\t', ' '))
    rows_out = ['#datemode\t%s' % ('1904' if book.datemode else '1900'),
                '#biff_version\t%d' % book.biff_version,
                '#note\txlrd lists worksheets only; chart, macro and VB-module sheets are skipped']
    if book.biff_version in (20, 21, 30, 40):
        rows_out.append('#note\tBIFF2-4 worksheet files carry no sheet name; the name below is xlrd\'s')
    rows_out.append('#sheets\t%d' % book.nsheets)
    states = {0: 'visible', 1: 'hidden', 2: 'veryhidden'}
    for si in range(book.nsheets):
        sh = book.sheet_by_index(si)
        rows_out.append('#sheet\t%d\t%s\t%s\tworksheet' % (si + 1, esc(sh.name), states.get(sh.visibility, str(sh.visibility))))
        for r in range(sh.nrows):
            codes, vals = [], []
            for c in range(sh.row_len(r)):
                cell = sh.cell(r, c)
                t, v = cell.ctype, cell.value
                if t in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    codes.append('-'); vals.append('')
                elif t == xlrd.XL_CELL_TEXT:
                    k, s = text_cell(v); codes.append(k); vals.append(s)
                elif t == xlrd.XL_CELL_NUMBER:
                    codes.append('n'); vals.append(repr(float(v)))
                elif t == xlrd.XL_CELL_DATE:
                    codes.append('D'); vals.append(repr(float(v)))
                elif t == xlrd.XL_CELL_BOOLEAN:
                    codes.append('b'); vals.append('TRUE' if v else 'FALSE')
                elif t == xlrd.XL_CELL_ERROR:
                    codes.append('e'); vals.append(xlrd.error_text_from_code.get(v, '#ERR%d' % v))
                else:
                    codes.append('-'); vals.append('')
            while codes and codes[-1] == '-':
                codes.pop(); vals.pop()
            if codes:
                rows_out.append('%d\t%s\t%s' % (r + 1, ''.join(codes), '\t'.join(vals)))
    return rows_out, None


def dump_xlsx(path, out):
    import openpyxl
    from openpyxl.chartsheet import Chartsheet
    out.append('#library\topenpyxl 3.0.9 (data_only=True)')
    try:
        import warnings
        with warnings.catch_warnings():
            warnings.simplefilter('ignore')
            wb = openpyxl.load_workbook(path, data_only=True)
    except Exception as e:
        return None, '%s: %s' % (type(e).__name__, str(e).replace('\n', ' ').replace('\t', ' '))
    from openpyxl.utils.datetime import CALENDAR_MAC_1904
    rows_out = ['#datemode\t%s' % ('1904' if wb.epoch == CALENDAR_MAC_1904 else '1900')]
    sheets = wb._sheets
    rows_out.append('#sheets\t%d' % len(sheets))
    for si, ws in enumerate(sheets):
        kind = 'chartsheet' if isinstance(ws, Chartsheet) else 'worksheet'
        rows_out.append('#sheet\t%d\t%s\t%s\t%s' % (si + 1, esc(ws.title), ws.sheet_state, kind))
        if kind != 'worksheet':
            continue
        for row in ws.iter_rows():
            if not row:
                continue
            codes, vals = [], []
            for cell in row:
                v = cell.value
                if v is None:
                    codes.append('-'); vals.append('')
                elif cell.data_type == 'e':
                    codes.append('e'); vals.append(esc(str(v)))
                elif isinstance(v, bool):
                    codes.append('b'); vals.append('TRUE' if v else 'FALSE')
                elif isinstance(v, int):
                    codes.append('i'); vals.append(str(v))
                elif isinstance(v, float):
                    codes.append('n'); vals.append(repr(v))
                elif isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
                    codes.append('d'); vals.append(v.isoformat())
                elif isinstance(v, datetime.timedelta):
                    codes.append('n'); vals.append(repr(v.total_seconds() / 86400.0))
                else:
                    k, s = text_cell(str(v)); codes.append(k); vals.append(s)
            while codes and codes[-1] == '-':
                codes.pop(); vals.pop()
            if codes:
                rows_out.append('%d\t%s\t%s' % (row[0].row, ''.join(codes), '\t'.join(vals)))
    return rows_out, None


def dump(path):
    with open(path, 'rb') as f:
        data = f.read()
    lines = ['#file\t%s' % os.path.basename(path)]
    head = []
    is_zip = data[:4] == b'PK\x03\x04'
    biff_version = None
    try:
        body, err = (dump_xlsx if is_zip else dump_xls)(path, head)
    except Exception as e:  # the library failed while walking the cells
        body, err = None, '%s: %s' % (type(e).__name__, str(e).replace('\n', ' ').replace('\t', ' '))
        for b in body or []:
            if b.startswith('#biff_version\t'):
                biff_version = int(b.split('\t')[1])
    lines.append('#format\t%s' % sniff_format(path, data, biff_version))
    lines.extend(head)
    if err is not None:
        lines.append('#error\t%s' % err)
    else:
        lines.extend(body)
    return '\n'.join(lines) + '\n'


def main(argv):
    if len(argv) == 4 and argv[1] == '--dir':
        src, dst = argv[2], argv[3]
        os.makedirs(dst, exist_ok=True)
        for name in sorted(os.listdir(src)):
            with open(os.path.join(dst, name + '.tsv'), 'w', encoding='utf-8', newline='') as f:
                f.write(dump(os.path.join(src, name)))
        return 0
    if len(argv) not in (2, 3):
        sys.stderr.write(__doc__)
        return 2
    text = dump(argv[1])
    if len(argv) == 3:
        with open(argv[2], 'w', encoding='utf-8', newline='') as f:
            f.write(text)
    else:
        sys.stdout.write(text)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
