using System;
using System.Collections.Generic;
using System.Linq;

namespace Shop.Domain
{
    /// <summary>An order placed by a customer; pricing rules live in Order.Pricing.cs.</summary>
    public partial class Order
    {
        private readonly List<OrderLine> _lines = new List<OrderLine>();

        public Order(Guid id, string customerId)
        {
            if (string.IsNullOrWhiteSpace(customerId))
            {
                throw new ArgumentException("A customer is required.", nameof(customerId));
            }

            Id = id;
            CustomerId = customerId;
            Status = OrderStatus.Draft;
        }

        public Guid Id { get; }

        public string CustomerId { get; }

        public OrderStatus Status { get; private set; }

        public IReadOnlyList<OrderLine> Lines => _lines;

        public void AddLine(string sku, int quantity, Money unitPrice)
        {
            EnsureEditable();
            if (quantity <= 0)
            {
                throw new ArgumentOutOfRangeException(nameof(quantity));
            }

            var existing = _lines.FirstOrDefault(l => l.Sku == sku);
            if (existing != null)
            {
                _lines.Remove(existing);
                _lines.Add(existing with { Quantity = existing.Quantity + quantity });
                return;
            }

            _lines.Add(new OrderLine(sku, quantity, unitPrice));
        }

        public void Submit()
        {
            EnsureEditable();
            Status = _lines.Count == 0 ? throw new InvalidOperationException("An empty order cannot be submitted.")
                                       : OrderStatus.Submitted;
        }

        public void Cancel(string reason)
        {
            switch (Status)
            {
                case OrderStatus.Shipped:
                case OrderStatus.Delivered:
                    throw new InvalidOperationException($"Order {Id} has left the warehouse: {reason}");
                case OrderStatus.Cancelled:
                    return;
                default:
                    Status = OrderStatus.Cancelled;
                    break;
            }
        }

        private void EnsureEditable()
        {
            if (Status != OrderStatus.Draft)
            {
                throw new InvalidOperationException($"Order {Id} is {Status} and can no longer change.");
            }
        }
    }

    public record OrderLine(string Sku, int Quantity, Money UnitPrice);
}
