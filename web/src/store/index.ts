// The local store: record kinds, the local database and the repository that alone reaches it.
export * from './records';
export * from './kinds';
export * from './normalise';
export { DATABASE_NAME, LocalDatabase, TABLE_NAMES, type TableName } from './database';
export * from './repository';
