using System;
using System.Collections.Generic;
using System.Linq;
using System.Threading;
using System.Threading.Tasks;
using Microsoft.EntityFrameworkCore;
using Shop.Domain;

namespace Shop.Data
{
    public class SqlOrderRepository : IOrderRepository
    {
        private readonly ShopDbContext _db;

        public SqlOrderRepository(ShopDbContext db)
        {
            _db = db ?? throw new ArgumentNullException(nameof(db));
        }

        public Task<Order?> FindAsync(Guid id, CancellationToken cancellationToken = default) =>
            _db.Orders.FirstOrDefaultAsync(o => o.Id == id, cancellationToken);

        public async Task<IReadOnlyList<Order>> ForCustomerAsync(string customerId, CancellationToken cancellationToken = default)
        {
            var orders = await _db.Orders
                .Where(o => o.CustomerId == customerId && o.Status != OrderStatus.Cancelled)
                .OrderByDescending(o => o.Id)
                .ToListAsync(cancellationToken);
            return orders;
        }

        public async Task SaveAsync(Order order, CancellationToken cancellationToken = default)
        {
            var known = await _db.Orders.AnyAsync(o => o.Id == order.Id, cancellationToken);
            if (!known)
            {
                _db.Orders.Add(order);
            }

            try
            {
                await _db.SaveChangesAsync(cancellationToken);
            }
            catch (DbUpdateConcurrencyException ex) when (ex.Entries.Count > 0)
            {
                foreach (var entry in ex.Entries)
                {
                    await entry.ReloadAsync(cancellationToken);
                }

                throw;
            }
        }
    }
}
