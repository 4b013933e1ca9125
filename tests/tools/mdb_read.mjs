// SPDX-License-Identifier: GPL-3.0-or-later
// Reads an Access file with the npm package mdb-reader, which shares no code
// with mdbtools, and prints what it finds as JSON on one line:
//   node mdb_read.mjs FILE          -> {"tables": [every table, system ones too]}
//   node mdb_read.mjs FILE TABLE    -> {"columns": [{name, type}], "rows": [[...]]}
// Null stays null; dates are ISO strings in UTC; a 64-bit integer (Large Number)
// its decimal text; everything else as the package gives it.
import MDBReader from "mdb-reader";
import { readFileSync } from "node:fs";

const [file, table] = process.argv.slice(2);
try {
    const reader = new MDBReader(readFileSync(file));
    if (table === undefined) {
        const tables = reader.getTableNames({ normalTables: true, systemTables: true });
        console.log(JSON.stringify({ tables, user: reader.getTableNames() }));
    } else {
        const t = reader.getTable(table);
        const columns = t.getColumns().map((c) => ({ name: c.name, type: c.type }));
        const names = columns.map((c) => c.name);
        const rows = t.getData().map((r) =>
            names.map((n) => (r[n] instanceof Date ? r[n].toISOString() : r[n]))
        );
        const bigIntAsText = (key, value) => (typeof value === "bigint" ? value.toString() : value);
        console.log(JSON.stringify({ rowCount: t.rowCount, columns, rows }, bigIntAsText));
    }
} catch (e) {
    console.error(`mdb_read: ${e.message}`);
    process.exit(1);
}
