// Demo data of the settings window: a company with a few gigabytes in each category, so the
// account pane shows figures worth reading.

export function demoSettingsSeed(world, tenant) {
  world.storageUsage = {
    [String(tenant.id)]: {
      limit_bytes: 500 * 1024 ** 3,
      categories: {
        galerias: { used_bytes: 18.4 * 1024 ** 3, items: 12_480 },
        estudio: { used_bytes: 6.2 * 1024 ** 3, items: 3_215 },
        videos: { used_bytes: 2.7 * 1024 ** 3, items: 14 },
      },
    },
  };
}
