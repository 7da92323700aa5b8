#!/usr/bin/python3
# Writes the source of the parcels book with surfaces typed as text (parcelas_texto.fods) and has
# LibreOffice Calc save it as .xlsx and .ods; writes the register export in MS-DOS 850
# (FITOSA_850.PRN) and has iconv save it again as UTF-8 (with and without the mark a Windows
# editor puts first) and as Windows-1252, as a text editor re-saves it. Run here with LibreOffice
# installed; the tests read only the saved files.
import html, os, shutil, subprocess, tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

def cell(v):
    if v is None:
        return '<table:table-cell/>'
    if isinstance(v, (int, float)):
        return ('<table:table-cell office:value-type="float" office:value="%s"><text:p>%s</text:p></table:table-cell>'
                % (v, v))
    return '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % html.escape(v)

def fods(path, sheet, rows):
    body = []
    for r in rows:
        last = max(r) if r else 0
        body.append('<table:table-row>' + ''.join(cell(r.get(c)) for c in range(1, last + 1)) + '</table:table-row>')
    with open(path, 'w', encoding='utf-8') as f:
        f.write('''<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:body><office:spreadsheet>
<table:table table:name="%s">
%s
</table:table>
</office:spreadsheet></office:body></office:document>
''' % (sheet, '\n'.join(body)))

# Surfaces as a user pastes them from the SIGPAC viewer or a CSV: text with a decimal comma or
# point, beside a number; a 12-character note in column 12 (NOTA2, 10 wide), which the import
# never reads.
parcels = [{1: 'LISTADO'}, {1: 'CABECERA'}, {1: 'NIF', 4: 'PROV', 10: 'SUPERFICIE'}] + [
    {1: '11111111H', 4: 4, 5: 91, 6: 12, 7: 7, 8: 1, 10: '2,5', 12: 'REGADA 2019X', 74: 'B0000000'},
    {1: '11111111H', 4: 4, 5: 91, 6: 12, 7: 7, 8: 2, 10: '1.25'},
    {1: '11111111H', 4: 4, 5: 91, 6: 12, 7: 9, 8: 1, 10: 3},
]

def export_line(reg, name, holder, form):
    line = [' '] * 144
    for at, text in ((1, reg), (11, name), (54, holder), (99, form)):
        line[at:at + len(text)] = text
    return ''.join(line)

# The official register's export: four heading lines, then one product a line, 144 characters.
register = ['REGISTRO OFICIAL DE PRODUCTOS FITOSANITARIOS', 'LISTADO POR NUMERO DE REGISTRO', '',
            '  NUM.      NOMBRE'] + [
    export_line('ES-00123', 'AZUFRE ESPAÑOL 80', 'QUÍMICAS DEL ÑORA, S.A.', 'AZUFRE 80% [WG] P/P'),
    export_line('00045', 'CÚPRICO', 'AGROQUÍMICA IBÉRICA', 'OXICLORURO DE COBRE 50% [WP]'),
]

def main():
    work = tempfile.mkdtemp()
    fods(os.path.join(HERE, 'parcelas_texto.fods'), 'Parcelas', parcels)
    for ext in ('xlsx', 'ods'):
        subprocess.run(['soffice', '-env:UserInstallation=file://' + os.path.join(work, 'profile'), '--headless',
                        '--convert-to', ext, '--outdir', HERE, os.path.join(HERE, 'parcelas_texto.fods')],
                       check=True, capture_output=True)
    with open(os.path.join(HERE, 'FITOSA_850.PRN'), 'wb') as f:
        f.write(('\r\n'.join(register) + '\r\n').encode('cp850'))
    for code, name in (('UTF-8', 'FITOSA_UTF8.PRN'), ('WINDOWS-1252', 'FITOSA_1252.PRN')):
        with open(os.path.join(HERE, name), 'wb') as out:
            subprocess.run(['iconv', '-f', 'CP850', '-t', code, os.path.join(HERE, 'FITOSA_850.PRN')], stdout=out,
                           check=True)
    with open(os.path.join(HERE, 'FITOSA_UTF8.PRN'), 'rb') as f:
        utf8 = f.read()
    with open(os.path.join(HERE, 'FITOSA_UTF8BOM.PRN'), 'wb') as f:
        f.write(b'\xef\xbb\xbf' + utf8)
    shutil.rmtree(work)

main()
