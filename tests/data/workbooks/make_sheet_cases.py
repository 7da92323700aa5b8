#!/usr/bin/python3
# Writes the source sheets of the reader's special cases as flat OpenDocument files and has
# LibreOffice Calc (through its UNO bridge, python3-uno, as make_workbooks.py does) save each
# as .xlsx, .xls and .ods, working every formula out first as a user's save would. Run here
# with Calc and gnumeric installed; the tests read only the saved files.
#
#   activa.*   three sheets: "Oculta" (hidden, first), "2022" and "2023", saved while showing
#              "2023"; its A1 says which sheet it is, B1 is =1/0 (an error), C1 a date.
#              activa95.xls: the same in the .xls form before 1997, written by gnumeric's
#              ssconvert from Calc's .ods (Calc no longer writes that form).
#   relleno.*  one sheet whose column B is a text formula filled down from B1 to B6.
#   vacio.*    one sheet with an empty text in B2 among other texts.
#   largo.*    one sheet with a text of 30,000 characters in A2.
import html, os, subprocess, tempfile

from make_workbooks import FODS_DATE_STYLE, FODS_OPEN, calc_save_all

HERE = os.path.dirname(os.path.abspath(__file__))

HEAD = FODS_OPEN + '''
%s
<office:automatic-styles>
 <style:style style:name="visible" style:family="table"><style:table-properties table:display="true"/></style:style>
 <style:style style:name="oculta" style:family="table"><style:table-properties table:display="false"/></style:style>
''' + FODS_DATE_STYLE + '''
</office:automatic-styles>
<office:body><office:spreadsheet>
%s
</office:spreadsheet></office:body></office:document>
'''

SETTINGS = '''<office:settings><config:config-item-set config:name="ooo:view-settings">
<config:config-item-map-indexed config:name="Views"><config:config-item-map-entry>
<config:config-item config:name="ViewId" config:type="string">view1</config:config-item>
<config:config-item config:name="ActiveTable" config:type="string">%s</config:config-item>
</config:config-item-map-entry></config:config-item-map-indexed></config:config-item-set></office:settings>'''


def text(t):
    return '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % html.escape(t)


def number(n):
    return '<table:table-cell office:value-type="float" office:value="%s"><text:p>%s</text:p></table:table-cell>' % (n, n)


def table(name, rows, style='visible'):
    return ('<table:table table:name="%s" table:style-name="%s">' % (name, style) +
            ''.join('<table:table-row>' + ''.join(r) + '</table:table-row>' for r in rows) + '</table:table>')


def sources(work):
    def which(name):
        return [number(int(name)) if name.isdigit() else text(name),
                '<table:table-cell table:formula="of:=1/0"/>',
                '<table:table-cell table:style-name="fecha" office:value-type="date" office:date-value="2024-03-15">'
                '<text:p>15/03/2024</text:p></table:table-cell>']
    books = {
        'activa': (SETTINGS % '2023',
                   table('Oculta', [which('Oculta')], 'oculta') + table('2022', [which('2022')]) +
                   table('2023', [which('2023')])),
        'relleno': ('', table('Hoja', [[number(n), '<table:table-cell table:formula="of:=CONCATENATE(&quot;P&quot;;[.A%d])"/>' % n]
                                       for n in range(1, 7)])),
        'vacio': ('', table('Hoja', [[text('uno'), text('dos')],
                                     [text('tres'), '<table:table-cell office:value-type="string"><text:p/></table:table-cell>', text('cuatro')]])),
        'largo': ('', table('Hoja', [[text('corto')], [text(''.join(chr(ord('a') + i % 26) for i in range(30000)))], [number(7)]])),
    }
    for name, (settings, body) in books.items():
        with open(os.path.join(work, name + '.fods'), 'w', encoding='utf-8') as f:
            f.write(HEAD % (settings, body))
    return books.keys()


def show_2023(name, doc):
    if name == 'activa':
        doc.getCurrentController().setActiveSheet(doc.getSheets().getByName('2023'))


def main():
    work = tempfile.mkdtemp()
    calc_save_all(work, sources(work), suffix='', view=True, before_save=show_2023)
    subprocess.run(['ssconvert', '-T', 'Gnumeric_Excel:excel_biff7', os.path.join(HERE, 'activa.ods'),
                    os.path.join(HERE, 'activa95.xls')], check=True, capture_output=True)
    subprocess.run(['rm', '-rf', work], check=True)


main()
