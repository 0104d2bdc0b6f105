using System;
using System.Collections.Generic;
using System.Linq;
using System.ServiceModel;
using Newtonsoft.Json;
using Shop.Contracts;

namespace Shop.Legacy
{
    [ServiceBehavior(InstanceContextMode = InstanceContextMode.Single, ConcurrencyMode = ConcurrencyMode.Multiple)]
    public class InventoryService : IInventoryService
    {
        private readonly Dictionary<string, InventoryItem> _items = new Dictionary<string, InventoryItem>(StringComparer.OrdinalIgnoreCase);
        private readonly object _gate = new object();

        public InventoryService(string seedJson)
        {
            var seed = JsonConvert.DeserializeObject<List<InventoryItem>>(seedJson) ?? new List<InventoryItem>();
            foreach (var item in seed.Where(i => !string.IsNullOrEmpty(i.Sku)))
            {
                _items[item.Sku] = item;
            }
        }

        public InventoryItem GetItem(string sku)
        {
            lock (_gate)
            {
                InventoryItem item;
                if (!_items.TryGetValue(sku, out item))
                {
                    throw new FaultException($"Unknown SKU '{sku}'.");
                }

                return item;
            }
        }

        public IList<InventoryItem> FindLowStock(int threshold)
        {
            lock (_gate)
            {
                return _items.Values
                    .Where(i => i.Available < threshold)
                    .OrderBy(i => i.Available)
                    .ThenBy(i => i.Sku, StringComparer.Ordinal)
                    .ToList();
            }
        }

        public void Reserve(string sku, int quantity)
        {
            if (quantity <= 0)
            {
                return;
            }

            lock (_gate)
            {
                InventoryItem item;
                if (_items.TryGetValue(sku, out item) && item.Available >= quantity)
                {
                    item.Reserved += quantity;
                }
                else
                {
                    throw new FaultException($"Cannot reserve {quantity} of '{sku}'.");
                }
            }
        }
    }
}
