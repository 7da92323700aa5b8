#!/usr/bin/python3
# Has LibreOffice Calc save the parcels book with surfaces typed as text (parcelas_texto.fods, the
# source kept here: surfaces "2,5" and "1.25" as text cells beside a number, and a 12-character
# note in column 12, NOTA2 of the parcels list, 10 wide, which the import never reads) as .xlsx
# and .ods; writes the register export in MS-DOS 850
# (FITOSA_850.PRN) and has iconv save it again as UTF-8 (with and without the mark a Windows
# editor puts first) and as Windows-1252, as a text editor re-saves it. Run here with LibreOffice
# installed; the tests read only the saved files.
import os, shutil, subprocess, tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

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

# An export whose first accented letters are "ÍÑ": in MS-DOS 850 the bytes D6 A5, which also
# form a valid UTF-8 sequence; other accented letters later are no UTF-8. Beside it, the same
# export with the blanks that pad each line taken off again (as an editor that trims lines
# saves it), and the export cut inside its last line (a copy that stopped).
accented = register[:4] + [
    export_line('ES-00777', 'ÍÑIGO 25 EC', 'AGROQUÍMICA IBÉRICA', 'ABAMECTINA 1.8% [EC] P/V'),
    export_line('00046', 'CÚPRICO ESPAÑOL', 'QUÍMICAS DEL ÑORA, S.A.', 'OXICLORURO DE COBRE 50% [WP]'),
    export_line('00047', 'AZUFRE', 'AGRO', 'AZUFRE 80% [WG] P/P'),
]

def write_exports():
    padded = ('\r\n'.join(accented) + '\r\n').encode('cp850')
    with open(os.path.join(HERE, 'FITOSA_850_IN.PRN'), 'wb') as f:
        f.write(padded)
    with open(os.path.join(HERE, 'FITOSA_850_IN_SINRELLENO.PRN'), 'wb') as f:
        f.write(('\r\n'.join(line.rstrip(' ') for line in accented) + '\r\n').encode('cp850'))
    with open(os.path.join(HERE, 'FITOSA_850_IN_CORTADO.PRN'), 'wb') as f:
        f.write(padded[:len(padded) - 60])

def main():
    write_exports()
    work = tempfile.mkdtemp()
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

if __name__ == '__main__':
    import sys
    # "exportaciones": only the exports written in Python, without LibreOffice.
    write_exports() if sys.argv[1:] == ['exportaciones'] else main()
