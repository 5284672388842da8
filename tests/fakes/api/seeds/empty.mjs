// The empty seed: no tenant, no user, no record. Tests add what they need with world.add(), whose
// defaults make the first tenant when a record needs one.
export function emptySeed() {}
