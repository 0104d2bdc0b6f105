using System;
using System.Collections.Generic;
using Shop.Contracts;

namespace Shop.Legacy
{
    public class StockReservations
    {
        private readonly IInventoryService _inventory;

        public StockReservations(IInventoryService inventory)
        {
            _inventory = inventory ?? throw new ArgumentNullException(nameof(inventory));
        }

        public bool TryReserve(string sku, int quantity)
        {
            InventoryItem item = _inventory.GetItem(sku);
            if (item == null || item.Available < quantity)
            {
                return false;
            }

            _inventory.Reserve(sku, quantity);
            return true;
        }

        public IList<InventoryItem> Shortages(int threshold) => _inventory.FindLowStock(threshold);
    }
}
